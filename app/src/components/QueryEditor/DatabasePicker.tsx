import { Select, Tooltip } from '@mantine/core';
import { useState } from 'react';
import { dbListDatabases, type DatabaseInfo } from '../../api';
import { coreFailureText } from '../../lib/failureReason';

export interface DatabasePickerProps {
  serverId: string;
  /** The database the tab works in, by name. */
  database: string;
  onSwitch: (database: string) => void;
}

function optionsOf(databases: readonly DatabaseInfo[], current: string) {
  const options = databases.map((database) => ({
    value: database.name,
    label: database.name,
    disabled: !database.canConnect,
  }));
  return options.some((option) => option.value === current) ? options : [{ value: current, label: current }, ...options];
}

/**
 * The tab's database and the others of its server, asked of the core when the list opens; those
 * the user cannot connect to are shown but cannot be picked.
 */
export function DatabasePicker({ serverId, database, onSwitch }: DatabasePickerProps) {
  const [databases, setDatabases] = useState<DatabaseInfo[]>([]);
  const [failure, setFailure] = useState<string | null>(null);
  const load = () => {
    dbListDatabases(serverId).then(
      (response) => {
        setDatabases(response.databases);
        setFailure(null);
      },
      (reason: unknown) => setFailure(coreFailureText(reason) ?? 'Could not list the databases'),
    );
  };
  return (
    <Tooltip label={failure ?? "The database this tab's queries run in"}>
      <Select
        size="xs"
        w={180}
        aria-label="Database"
        data-testid="tab-database"
        allowDeselect={false}
        data={optionsOf(databases, database)}
        value={database}
        onDropdownOpen={load}
        onChange={(next) => {
          if (next !== null && next !== database) onSwitch(next);
        }}
        comboboxProps={{ withinPortal: true }}
      />
    </Tooltip>
  );
}
