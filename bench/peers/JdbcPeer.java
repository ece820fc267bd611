// Peer: pgjdbc (Debian's libpostgresql-jdbc-java), the driver of the Java-based tools.
// Each statement is a PreparedStatement; every row of the ResultSet is read, and the first
// json-row-limit rows are written as JSON objects by hand.
//
// usage: java -cp <pgjdbc.jar>:<dir> JdbcPeer <workload.sql.tsv> <warmup> <iterations>
// Connects with the PG* environment variables; prints {"samples_ms":[…],"json_bytes":N}.
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.Types;
import java.util.ArrayList;
import java.util.List;
import java.util.Properties;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

public final class JdbcPeer {
  private record Statement(int jsonLimit, String sql, List<Object> params) {}

  private static final Pattern PLACEHOLDER = Pattern.compile("\\$(\\d+)");

  public static void main(String[] args) throws Exception {
    List<Statement> statements = readWorkload(Path.of(args[0]));
    int warmup = Integer.parseInt(args[1]);
    int iterations = Integer.parseInt(args[2]);
    List<Double> samples = new ArrayList<>();
    long bytes = 0;
    try (Connection conn = connect()) {
      for (int i = 0; i < warmup + iterations; i++) {
        long start = System.nanoTime();
        bytes = runCall(conn, statements);
        double elapsed = (System.nanoTime() - start) / 1e6;
        if (i >= warmup) samples.add(elapsed);
      }
    }
    StringBuilder out = new StringBuilder("{\"samples_ms\":[");
    for (int i = 0; i < samples.size(); i++) out.append(i > 0 ? "," : "").append(samples.get(i));
    System.out.println(out.append("],\"json_bytes\":").append(bytes).append('}'));
  }

  private static Connection connect() throws SQLException {
    String url = "jdbc:postgresql://" + env("PGHOST", "localhost") + ":" + env("PGPORT", "5432") + "/"
        + env("PGDATABASE", "postgres");
    Properties props = new Properties();
    props.setProperty("user", env("PGUSER", "postgres"));
    props.setProperty("password", env("PGPASSWORD", ""));
    props.setProperty("sslmode", "disable");
    return DriverManager.getConnection(url, props);
  }

  private static String env(String name, String fallback) {
    String value = System.getenv(name);
    return value == null || value.isEmpty() ? fallback : value;
  }

  // "$n" placeholders become "?" in order of use, with the parameters repeated to match.
  private static List<Statement> readWorkload(Path path) throws Exception {
    List<Statement> statements = new ArrayList<>();
    for (String line : Files.readAllLines(path, StandardCharsets.UTF_8)) {
      if (line.isEmpty()) continue;
      String[] fields = line.split("\t", -1);
      List<Object> values = new ArrayList<>();
      for (int i = 2; i < fields.length; i++) {
        String p = fields[i];
        values.add(p.startsWith("i:") ? (Object) Long.parseLong(p.substring(2)) : p.substring(2));
      }
      List<Object> ordered = new ArrayList<>();
      Matcher m = PLACEHOLDER.matcher(fields[1]);
      while (m.find()) ordered.add(values.get(Integer.parseInt(m.group(1)) - 1));
      String sql = PLACEHOLDER.matcher(fields[1]).replaceAll("?");
      statements.add(new Statement(Integer.parseInt(fields[0]), sql, ordered));
    }
    return statements;
  }

  private static long runCall(Connection conn, List<Statement> statements) throws SQLException {
    long bytes = 0;
    for (Statement s : statements) {
      try (PreparedStatement ps = conn.prepareStatement(s.sql())) {
        for (int i = 0; i < s.params().size(); i++) {
          Object p = s.params().get(i);
          if (p instanceof Long l) ps.setLong(i + 1, l);
          else ps.setString(i + 1, (String) p);
        }
        try (ResultSet rs = ps.executeQuery()) {
          bytes += rowsToJson(rs, s.jsonLimit()).length();
        }
      }
    }
    return bytes;
  }

  private static String rowsToJson(ResultSet rs, int limit) throws SQLException {
    ResultSetMetaData meta = rs.getMetaData();
    int columns = meta.getColumnCount();
    int[] types = new int[columns + 1];
    boolean[] embedded = new boolean[columns + 1];
    String[] keys = new String[columns + 1];
    for (int c = 1; c <= columns; c++) {
      types[c] = meta.getColumnType(c);
      String typeName = meta.getColumnTypeName(c);
      embedded[c] = typeName.equals("json") || typeName.equals("jsonb");
      keys[c] = quote(meta.getColumnLabel(c)) + ":";
    }
    StringBuilder out = new StringBuilder("[");
    int written = 0;
    while (rs.next()) {
      if (limit >= 0 && written >= limit) continue;  // fetched, not written
      if (written++ > 0) out.append(',');
      out.append('{');
      for (int c = 1; c <= columns; c++) {
        if (c > 1) out.append(',');
        out.append(keys[c]);
        appendValue(out, rs, c, types[c], embedded[c]);
      }
      out.append('}');
    }
    return out.append(']').toString();
  }

  private static void appendValue(StringBuilder out, ResultSet rs, int c, int type, boolean embedded)
      throws SQLException {
    switch (type) {
      case Types.INTEGER, Types.BIGINT, Types.SMALLINT -> {
        long v = rs.getLong(c);
        out.append(rs.wasNull() ? "null" : Long.toString(v));
      }
      case Types.DOUBLE, Types.REAL, Types.FLOAT -> {
        double v = rs.getDouble(c);
        out.append(rs.wasNull() || !Double.isFinite(v) ? "null" : Double.toString(v));
      }
      case Types.BIT, Types.BOOLEAN -> {
        boolean v = rs.getBoolean(c);
        out.append(rs.wasNull() ? "null" : (v ? "true" : "false"));
      }
      default -> {
        String v = rs.getString(c);
        out.append(v == null ? "null" : embedded ? v : quote(v));
      }
    }
  }

  private static String quote(String s) {
    StringBuilder out = new StringBuilder(s.length() + 2).append('"');
    for (int i = 0; i < s.length(); i++) {
      char ch = s.charAt(i);
      switch (ch) {
        case '"' -> out.append("\\\"");
        case '\\' -> out.append("\\\\");
        case '\n' -> out.append("\\n");
        case '\r' -> out.append("\\r");
        case '\t' -> out.append("\\t");
        default -> {
          if (ch < 0x20) out.append(String.format("\\u%04x", (int) ch));
          else out.append(ch);
        }
      }
    }
    return out.append('"').toString();
  }
}
