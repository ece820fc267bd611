// What the query editor asks of the editor surface, in UTF-16 offsets of its text. Kept apart
// from the surface so that the editor does not load Monaco to name it.
export interface EditorHandle {
  /** The selected text and where it starts; null when nothing is selected. */
  selection: () => { text: string; start: number } | null;
  /** The cursor's offset. */
  cursor: () => number;
  /** Highlights the range for a moment, so the user sees what ran. */
  flash: (start: number, end: number) => void;
  /** Marks a failure at `offset` (the word there) with `message`; null clears the mark. */
  markError: (mark: { offset: number; message: string } | null) => void;
}

/** How long the range that ran stays highlighted. */
export const FLASH_MS = 700;
