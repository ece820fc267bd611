import { useEffect, useRef } from 'react';
import classes from './TableDataView.module.css';

export interface MenuItem {
  label: string;
  action: () => void;
  /** What the item does beyond its label, shown as its tooltip. */
  hint?: string;
}

interface GridMenuProps {
  x: number;
  y: number;
  items: MenuItem[];
  onClose: () => void;
}

/**
 * The grid's context menu; closes on a press elsewhere or on Escape. A press, not a click: the
 * release of the button that opened the menu may arrive as a click on the cell beneath it.
 */
export function GridMenu({ x, y, items, onClose }: GridMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (!menuRef.current?.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('mousedown', onPress);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousedown', onPress);
      window.removeEventListener('keydown', onKey);
    };
  }, [onClose]);

  return (
    <div ref={menuRef} role="menu" className={classes.menu} style={{ left: x, top: y }}>
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          className={classes.menuItem}
          title={item.hint}
          onClick={(event) => {
            event.stopPropagation();
            onClose();
            item.action();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}
