import { Stack, Text, Title } from '@mantine/core';
import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';

export interface EmptyStateProps {
  icon: LucideIcon;
  title: string;
  description?: string;
  action?: ReactNode;
}

/** Centred icon, title, optional description and action, at most 300 px wide. */
export function EmptyState({ icon: Icon, title, description, action }: EmptyStateProps) {
  return (
    <Stack align="center" justify="center" gap="md" h="100%" p="xl">
      <Stack align="center" gap="sm" maw={300}>
        <Icon size={48} strokeWidth={1.5} style={{ opacity: 0.5 }} aria-hidden />
        <Title order={4}>{title}</Title>
        {description && (
          <Text size="sm" c="dimmed" ta="center">
            {description}
          </Text>
        )}
        {action}
      </Stack>
    </Stack>
  );
}
