// Height of the panel's content, changed by dragging its top edge (upwards enlarges).
import { type MouseEvent, useEffect, useRef, useState } from 'react';

export function useResizableHeight(initial: number, min: number, max: number) {
  const [height, setHeight] = useState(initial);
  const [resizing, setResizing] = useState(false);
  const start = useRef({ y: 0, height: initial });

  useEffect(() => {
    if (!resizing) return;
    const onMove = (event: globalThis.MouseEvent) => {
      const next = start.current.height + (start.current.y - event.clientY);
      setHeight(Math.min(max, Math.max(min, next)));
    };
    const onUp = () => setResizing(false);
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', onUp);
    return () => {
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', onUp);
    };
  }, [resizing, min, max]);

  const onResizeStart = (event: MouseEvent) => {
    event.preventDefault();
    start.current = { y: event.clientY, height };
    setResizing(true);
  };

  return { height, resizing, onResizeStart };
}
