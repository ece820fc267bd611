import { Text } from '@mantine/core';

/** A labelled value in an object view's details card. */
export function DetailField({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <Text size="xs" c="dimmed" tt="uppercase" fw={600}>
        {label}
      </Text>
      <Text ff="monospace" size="sm">
        {value}
      </Text>
    </div>
  );
}
