import { Modal } from '@mantine/core';
import type { CellValue } from '../../api';
import { viewerText } from '../../lib/gridCopy';
import classes from './TableDataView.module.css';

interface CellViewerProps {
  title: string;
  value: CellValue | undefined;
  onClose: () => void;
}

/** A long value in full, JSON pretty-printed. */
export function CellViewer({ title, value, onClose }: CellViewerProps) {
  return (
    <Modal opened onClose={onClose} title={title} size="xl">
      <pre className={classes.viewer}>{viewerText(value)}</pre>
    </Modal>
  );
}
