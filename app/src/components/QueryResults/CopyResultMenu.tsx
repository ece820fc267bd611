import { Menu } from '@mantine/core';
import type { ColumnMeta, Row } from '../../api';
import { DELIMITED_NULL_POLICY, JSON_NAMES_POLICY, toCsv, toJson, toTsv } from '../../lib/gridCopy';
import classes from './QueryResults.module.css';

interface CopyResultMenuProps {
  columns: ColumnMeta[];
  rows: Row[];
}

/** Copies the rows received as tab-separated text, CSV or JSON. */
export function CopyResultMenu({ columns, rows }: CopyResultMenuProps) {
  const copy = (text: string) => void navigator.clipboard.writeText(text);
  return (
    <Menu position="bottom-end" withinPortal>
      <Menu.Target>
        <button type="button" className={classes.copyButton}>
          Copy
        </button>
      </Menu.Target>
      <Menu.Dropdown>
        <Menu.Item title={DELIMITED_NULL_POLICY} onClick={() => copy(toTsv(rows, columns))}>
          Copy as tab-separated text
        </Menu.Item>
        <Menu.Item title={DELIMITED_NULL_POLICY} onClick={() => copy(toCsv(rows, columns))}>
          Copy as CSV
        </Menu.Item>
        <Menu.Item title={JSON_NAMES_POLICY} onClick={() => copy(toJson(rows, columns))}>
          Copy as JSON
        </Menu.Item>
      </Menu.Dropdown>
    </Menu>
  );
}
