import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { Portal } from '@mantine/core';
import classes from './Tree.module.css';

export interface ContextMenuItem {
  id: string;
  label: string;
  onClick: () => void;
  disabled?: boolean;
  danger?: boolean;
}

export interface ContextMenuProps {
  x: number;
  y: number;
  items: ContextMenuItem[];
  onClose: () => void;
}

/**
 * A menu opened below and to the right of a point in window coordinates, kept inside the window.
 * Closed by a click outside it, by Escape, and after an item is chosen.
 */
export function ContextMenu({ x, y, items, onClose }: ContextMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState({ left: x, top: y });

  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (menu === null) return;
    const { width, height } = menu.getBoundingClientRect();
    setPosition({
      left: Math.max(0, Math.min(x, window.innerWidth - width)),
      top: Math.max(0, Math.min(y, window.innerHeight - height)),
    });
  }, [x, y]);

  useEffect(() => {
    const onPointerDown = (event: MouseEvent) => {
      if (!menuRef.current?.contains(event.target as Node)) onClose();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onPointerDown);
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('mousedown', onPointerDown);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, [onClose]);

  const choose = (item: ContextMenuItem) => {
    if (item.disabled) return;
    onClose();
    item.onClick();
  };

  return (
    <Portal>
      <div ref={menuRef} role="menu" className={classes.menu} style={position} onContextMenu={(e) => e.preventDefault()}>
        {items.map((item) => (
          <button
            key={item.id}
            type="button"
            role="menuitem"
            aria-disabled={item.disabled || undefined}
            className={[classes.menuItem, item.danger ? classes.danger : ''].join(' ')}
            onClick={() => choose(item)}
          >
            {item.label}
          </button>
        ))}
      </div>
    </Portal>
  );
}
