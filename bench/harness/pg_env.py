"""Turns a libpq connection string (keyword/value or URI) into `export PG...=...` lines."""
import shlex
import sys
from urllib.parse import unquote, urlparse

NAMES = {"host": "PGHOST", "hostaddr": "PGHOSTADDR", "port": "PGPORT", "user": "PGUSER",
         "password": "PGPASSWORD", "dbname": "PGDATABASE", "sslmode": "PGSSLMODE"}


def keyword_values(text):
    """Parses `key=value key='quoted \\' value'` as libpq does."""
    pairs, i = {}, 0
    while i < len(text):
        while i < len(text) and text[i].isspace():
            i += 1
        if i >= len(text):
            break
        eq = text.index("=", i)
        key = text[i:eq].strip()
        i = eq + 1
        while i < len(text) and text[i].isspace():
            i += 1
        value = []
        if i < len(text) and text[i] == "'":
            i += 1
            while text[i] != "'":
                if text[i] == "\\":
                    i += 1
                value.append(text[i])
                i += 1
            i += 1
        else:
            while i < len(text) and not text[i].isspace():
                if text[i] == "\\":
                    i += 1
                value.append(text[i])
                i += 1
        pairs[key] = "".join(value)
    return pairs


def uri(text):
    u = urlparse(text)
    pairs = {"host": u.hostname, "port": u.port, "user": u.username and unquote(u.username),
             "password": u.password and unquote(u.password), "dbname": unquote(u.path.lstrip("/")) or None}
    for item in filter(None, u.query.split("&")):
        key, _, value = item.partition("=")
        pairs[key] = unquote(value)
    return {k: str(v) for k, v in pairs.items() if v}


def main():
    text = sys.argv[1]
    pairs = uri(text) if text.startswith(("postgres://", "postgresql://")) else keyword_values(text)
    for key, value in pairs.items():
        if key in NAMES:
            print(f"export {NAMES[key]}={shlex.quote(value)}")


if __name__ == "__main__":
    main()
