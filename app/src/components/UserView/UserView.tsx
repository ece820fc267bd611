import type { ReactNode } from 'react';
import { Badge, Group, List, Paper, Stack, Text, Title } from '@mantine/core';
import { Check, Database, LogIn, Shield, User, Users, X } from 'lucide-react';
import classes from './UserView.module.css';

export interface UserViewProps {
  userName: string;
  isSuperuser: boolean;
  canLogin: boolean;
  memberOf: string[];
}

/** A role's permissions and memberships, as the explorer saw them when the tab was opened. */
export function UserView({ userName, isSuperuser, canLogin, memberOf }: UserViewProps) {
  return (
    <Stack p="lg" gap="lg" className={classes.view}>
      <Group gap="xs">
        <User size={20} />
        <Title order={3}>{userName}</Title>
        {isSuperuser && <Badge color="yellow">Superuser</Badge>}
      </Group>

      <Paper withBorder p="md">
        <Title order={5} mb="sm">
          Permissions
        </Title>
        <Stack gap="xs">
          <Permission icon={<Shield size={16} />} label="Superuser" granted={isSuperuser} />
          <Permission icon={<LogIn size={16} />} label="Can Login" granted={canLogin} />
        </Stack>
      </Paper>

      <Paper withBorder p="md">
        <Group gap="xs" mb="sm">
          <Users size={16} />
          <Title order={5}>Role Memberships</Title>
        </Group>
        {memberOf.length === 0 ? (
          <Text fs="italic" c="dimmed" size="sm">
            No role memberships
          </Text>
        ) : (
          <List spacing="xs" listStyleType="none">
            {memberOf.map((role) => (
              <List.Item key={role} icon={<Database size={14} />}>
                {role}
              </List.Item>
            ))}
          </List>
        )}
      </Paper>
    </Stack>
  );
}

function Permission({ icon, label, granted }: { icon: ReactNode; label: string; granted: boolean }) {
  return (
    <Group justify="space-between" data-permission={label}>
      <Group gap="xs">
        {icon}
        <Text size="sm">{label}</Text>
      </Group>
      {granted ? (
        <Check size={16} color="var(--color-success, #40c057)" aria-label="yes" role="img" />
      ) : (
        <X size={16} color="var(--color-error, #fa5252)" aria-label="no" role="img" />
      )}
    </Group>
  );
}
