// Keeps every tab of an overflowing tab row reachable: the active tab is scrolled into view,
// and the mouse wheel scrolls the row sideways.
import { type RefObject, type WheelEvent, useEffect } from 'react';

/** The row's new scroll offset so that the tab [left, left + width) lies fully inside it. */
export function scrollLeftToShow(tabLeft: number, tabWidth: number, scrollLeft: number, rowWidth: number): number {
  if (tabLeft < scrollLeft) return tabLeft;
  const overshoot = tabLeft + tabWidth - (scrollLeft + rowWidth);
  if (overshoot > 0) return Math.min(tabLeft, scrollLeft + overshoot);
  return scrollLeft;
}

/** Scrolls the row's selected tab into view whenever `activeTabId` (or the tab count) changes. */
export function useActiveTabInView(row: RefObject<HTMLElement | null>, activeTabId: string | null, tabCount: number) {
  useEffect(() => {
    const element = row.current;
    const tab = element?.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]');
    if (!element || !tab) return;
    element.scrollLeft = scrollLeftToShow(tab.offsetLeft, tab.offsetWidth, element.scrollLeft, element.clientWidth);
  }, [row, activeTabId, tabCount]);
}

/** A vertical wheel turn over the row scrolls it sideways (the row has no vertical extent). */
export function scrollRowByWheel(event: WheelEvent<HTMLElement>) {
  if (Math.abs(event.deltaY) <= Math.abs(event.deltaX)) return;
  event.currentTarget.scrollLeft += event.deltaY;
}
