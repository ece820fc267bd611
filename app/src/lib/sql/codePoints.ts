// The core counts characters as code points (as the server does); the editor counts UTF-16 units.

/** The UTF-16 index in `text` of the code point at `count` (the text's length past its end). */
export function indexOfCodePoint(text: string, count: number): number {
  let index = 0;
  for (let seen = 0; seen < count && index < text.length; seen += 1) {
    const unit = text.charCodeAt(index);
    index += unit >= 0xd800 && unit <= 0xdbff && index + 1 < text.length ? 2 : 1;
  }
  return index;
}
