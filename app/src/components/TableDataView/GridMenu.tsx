import { useEffect } from 'react';
import classes from './TableDataView.module.css';

export interface MenuItem {
  label: string;
  action: () => void;
}

interface GridMenuProps {
  x: number;
  y: number;
  items: MenuItem[];
  onClose: () => void;
}

/** The grid's context menu; closes on any click elsewhere or on Escape. */
export function GridMenu({ x, y, items, onClose }: GridMenuProps) {
  useEffect(() => {
    const close = () => onClose();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('click', close);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('click', close);
      window.removeEventListener('keydown', onKey);
    };
  }, [onClose]);

  return (
    <div role="menu" className={classes.menu} style={{ left: x, top: y }}>
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          className={classes.menuItem}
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
