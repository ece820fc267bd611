// Mantine ships one style sheet for all of its components (about 280 KB minified), and the page
// parses it before its first paint. Its component classes have fixed names (m_ and eight hex
// digits) that the components' scripts name; a class that no emitted script names belongs to a
// component the page never renders, so its rules are dropped from the emitted style sheets.
import postcss from 'postcss';
import type { Plugin } from 'vite';

const LIBRARY_CLASS = /\bm_[0-9a-f]{8}\b/g;

/** `css` without the rules whose every selector names a library class missing from `scripts`. */
export function pruneUnusedLibraryRules(css: string, scripts: string): string {
  const named = new Map<string, boolean>();
  const isNamed = (name: string) => {
    if (!named.has(name)) named.set(name, scripts.includes(name));
    return named.get(name)!;
  };
  const selectorLives = (selector: string) => (selector.match(LIBRARY_CLASS) ?? []).every(isNamed);

  const root = postcss.parse(css);
  root.walkRules((rule) => {
    const living = rule.selectors.filter(selectorLives);
    if (living.length === 0) rule.remove();
    else if (living.length < rule.selectors.length) rule.selectors = living;
  });
  // Media, layer and support blocks left empty go as well (innermost first).
  const empty: postcss.AtRule[] = [];
  root.walkAtRules((block) => {
    if (block.nodes !== undefined) empty.push(block);
  });
  for (const block of empty.reverse()) if (block.nodes?.length === 0) block.remove();
  return root.toString();
}

export function pruneUnusedCss(): Plugin {
  return {
    name: 'vantora:prune-unused-css',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const scripts = Object.values(bundle)
        .map((file) => (file.type === 'chunk' ? file.code : ''))
        .join('\n');
      for (const file of Object.values(bundle)) {
        if (file.type !== 'asset' || !file.fileName.endsWith('.css')) continue;
        const css = typeof file.source === 'string' ? file.source : new TextDecoder().decode(file.source);
        file.source = pruneUnusedLibraryRules(css, scripts);
      }
    },
  };
}
