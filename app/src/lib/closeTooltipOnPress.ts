// A tooltip closes when its target is pressed. What the press opens (a dialog, a menu, another
// view) comes up under the pointer, so the target never sees the pointer leave and its tooltip
// would stay floating over the dialog. The tooltips (floating-ui through Mantine) close when
// their target gets a mouseleave; a press on a target with an open tooltip sends it one.

function describedTooltip(element: Element): Element | null {
  for (let node: Element | null = element; node; node = node.parentElement) {
    const ids = node.getAttribute('aria-describedby');
    if (!ids) continue;
    for (const id of ids.split(/\s+/)) {
      if (document.getElementById(id)?.getAttribute('role') === 'tooltip') return node;
    }
  }
  return null;
}

function closeTooltipOf(event: Event): void {
  if (!(event.target instanceof Element)) return;
  describedTooltip(event.target)?.dispatchEvent(new MouseEvent('mouseleave', { bubbles: false }));
}

/** Starts closing tooltips on presses anywhere in the document; returns the function that stops it. */
export function closeTooltipsOnPress(doc: Document = document): () => void {
  doc.addEventListener('pointerdown', closeTooltipOf, true);
  doc.addEventListener('keydown', closeTooltipOf, true);
  return () => {
    doc.removeEventListener('pointerdown', closeTooltipOf, true);
    doc.removeEventListener('keydown', closeTooltipOf, true);
  };
}
