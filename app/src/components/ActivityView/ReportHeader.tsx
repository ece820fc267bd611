import { Group, Text } from '@mantine/core';
import { RefreshCw } from 'lucide-react';
import type { ReactNode } from 'react';
import { Button } from '../ui/Button';
import classes from './ActivityView.module.css';

/** A report's own controls, its Reload button and the failure of its last load. */
export function ReportHeader({ children, loading, error, onReload }: { children?: ReactNode; loading: boolean; error: string | null; onReload: () => void }) {
  return (
    <Group gap="sm" className={classes.toolbar}>
      {children}
      <Button size="xs" variant="ghost" icon={<RefreshCw size={14} />} loading={loading} onClick={onReload}>
        Reload
      </Button>
      {error !== null && (
        <Text size="xs" c="red" role="alert" className={classes.clip} title={error}>
          Failed to load: {error}
        </Text>
      )}
    </Group>
  );
}
