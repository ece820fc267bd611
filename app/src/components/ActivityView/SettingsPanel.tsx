import { Badge, Switch, Text, TextInput } from '@mantine/core';
import { Search } from 'lucide-react';
import { useCallback, useMemo, useState } from 'react';
import { dbServerSettings, type ServerSetting } from '../../api';
import { formatByteSize } from '../../lib/format';
import { ReportHeader } from './ReportHeader';
import { useReport } from './useReport';
import classes from './ActivityView.module.css';

const UNIT_BYTES: Record<string, number> = { B: 1, kB: 1024, '8kB': 8192, '16kB': 16384, '32kB': 32768, MB: 1024 * 1024, GB: 1024 ** 3 };

/** "16384 8kB" and, for a memory setting counted in blocks or kilobytes, its size ("128.0 MB"). */
export function settingValue(setting: ServerSetting): { value: string; size?: string } {
  const value = [setting.setting, setting.unit].filter(Boolean).join(' ');
  const bytes = setting.unit === undefined ? undefined : UNIT_BYTES[setting.unit];
  const number = Number(setting.setting);
  if (bytes === undefined || bytes === 1 || setting.setting === undefined || !Number.isFinite(number) || number < 0) return { value };
  return { value, size: formatByteSize(number * bytes) };
}

function matches(setting: ServerSetting, needle: string): boolean {
  return setting.name.toLowerCase().includes(needle) || (setting.description?.toLowerCase().includes(needle) ?? false);
}

/** The server's settings, searchable by name and description; where a value came from when it is not the default. */
export function SettingsPanel({ serverId }: { serverId: string }) {
  const load = useCallback(() => dbServerSettings(serverId), [serverId]);
  const report = useReport(load, 'server settings');
  const [search, setSearch] = useState('');
  const [changedOnly, setChangedOnly] = useState(false);

  const settings = report.data?.settings;
  const shown = useMemo(() => {
    const needle = search.trim().toLowerCase();
    return (settings ?? []).filter(
      (setting) => (!changedOnly || (setting.source !== undefined && setting.source !== 'default')) && (!needle || matches(setting, needle)),
    );
  }, [settings, search, changedOnly]);

  return (
    <div className={classes.panel}>
      <ReportHeader loading={report.loading} error={report.error} onReload={report.reload}>
        <TextInput
          size="xs"
          placeholder="Search name or description"
          aria-label="Search settings"
          leftSection={<Search size={14} />}
          value={search}
          onChange={(event) => setSearch(event.currentTarget.value)}
          w={280}
        />
        <Switch size="xs" label="Changed from default only" checked={changedOnly} onChange={(event) => setChangedOnly(event.currentTarget.checked)} />
        {settings && (
          <Text size="xs" c="dimmed">
            {shown.length === settings.length ? `${settings.length} settings` : `${shown.length} of ${settings.length} settings`}
          </Text>
        )}
      </ReportHeader>
      <div className={classes.tableArea}>
        {settings && (
          <table className={classes.report}>
            <thead>
              <tr>
                <th>Name</th>
                <th>Value</th>
                <th>Source</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((setting) => {
                const { value, size } = settingValue(setting);
                const changed = setting.source !== undefined && setting.source !== 'default';
                return (
                  <tr key={setting.name} data-name={setting.name}>
                    <td>
                      <div className={classes.settingName} title={setting.category}>
                        {setting.name}
                        {setting.pendingRestart && (
                          <Badge size="xs" radius="sm" color="orange" variant="light" ml={6} className={classes.badge}>
                            pending restart
                          </Badge>
                        )}
                      </div>
                      {setting.description && <div className={classes.description}>{setting.description}</div>}
                    </td>
                    <td className={classes.value}>
                      {value}
                      {size && <span className={classes.muted}> ({size})</span>}
                    </td>
                    <td className={classes.source}>
                      {changed && (
                        <>
                          <span className={classes.changed}>{setting.source}</span>
                          {setting.sourceFile && <div className={classes.description}>{setting.sourceFile}</div>}
                        </>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
        {settings && shown.length === 0 && (
          <Text size="sm" c="dimmed" p="md">
            No setting matches
          </Text>
        )}
      </div>
    </div>
  );
}
