import { Badge, Text } from '@mantine/core';
import { useCallback, type ReactNode } from 'react';
import { dbSpaceUsage, type TableSpace } from '../../api';
import { formatByteSize, formatCount } from '../../lib/format';
import { ReportHeader } from './ReportHeader';
import { useReport } from './useReport';
import classes from './ActivityView.module.css';

/** Above this share of dead rows a table is marked: it wants a vacuum. */
const HIGH_DEAD_SHARE = 0.2;

/** The share of dead rows among all rows; null for a table without rows. */
export function deadShare(table: Pick<TableSpace, 'liveRows' | 'deadRows'>): number | null {
  const all = table.liveRows + table.deadRows;
  return all === 0 ? null : table.deadRows / all;
}

const pad = (n: number) => String(n).padStart(2, '0');

/** "2024-05-01 12:03" in the user's time zone, or "never". */
export function dateTime(epochSeconds: number | undefined): string {
  if (epochSeconds === undefined) return 'never';
  const d = new Date(epochSeconds * 1000);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className={classes.spaceSection} aria-label={title}>
      <Text size="sm" fw={600} mb={6}>
        {title}
      </Text>
      {children}
    </section>
  );
}

function Headers({ names, numeric }: { names: string[]; numeric: number }) {
  return (
    <thead>
      <tr>
        {names.map((name, i) => (
          <th key={name} className={i >= names.length - numeric ? classes.numeric : undefined}>
            {name}
          </th>
        ))}
      </tr>
    </thead>
  );
}

/** Database sizes, the largest tables with their dead rows and upkeep, the largest indexes and their use. */
export function SpacePanel({ serverId }: { serverId: string }) {
  const load = useCallback(() => dbSpaceUsage(serverId), [serverId]);
  const report = useReport(load, 'space usage');
  const data = report.data;

  return (
    <div className={classes.panel}>
      <ReportHeader loading={report.loading} error={report.error} onReload={report.reload} />
      <div className={classes.tableArea}>
        {data && (
          <>
            <Section title="Databases">
              <table className={classes.report}>
                <Headers names={['Database', 'Size']} numeric={1} />
                <tbody>
                  {data.databases.map((database) => (
                    <tr key={database.name}>
                      <td>{database.name}</td>
                      <td className={classes.numeric}>
                        {database.sizeBytes === undefined ? <span className={classes.muted}>no access</span> : formatByteSize(database.sizeBytes)}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </Section>
            <Section title="Largest tables">
              {data.tables.length === 0 ? (
                <Text size="sm" c="dimmed">No tables in this database</Text>
              ) : (
                <table className={classes.report}>
                  <Headers names={['Table', 'Total', 'Table data', 'Indexes', 'Live rows', 'Dead rows', 'Dead share', 'Last vacuum', 'Last analyze']} numeric={8} />
                  <tbody>
                    {data.tables.map((table) => {
                      const share = deadShare(table);
                      return (
                        <tr key={`${table.schema}.${table.name}`}>
                          <td>
                            <span className={classes.muted}>{table.schema}.</span>
                            {table.name}
                          </td>
                          <td className={classes.numeric}>{formatByteSize(table.totalBytes)}</td>
                          <td className={classes.numeric}>{formatByteSize(table.tableBytes)}</td>
                          <td className={classes.numeric}>{formatByteSize(table.indexBytes)}</td>
                          <td className={classes.numeric}>{formatCount(table.liveRows)}</td>
                          <td className={classes.numeric}>{formatCount(table.deadRows)}</td>
                          <td className={share !== null && share > HIGH_DEAD_SHARE ? `${classes.numeric} ${classes.warn}` : classes.numeric}>
                            {share === null ? '–' : `${(share * 100).toFixed(1)} %`}
                          </td>
                          <td className={classes.numeric}>{dateTime(table.lastVacuum)}</td>
                          <td className={classes.numeric}>{dateTime(table.lastAnalyze)}</td>
                        </tr>
                      );
                    })}
                  </tbody>
                </table>
              )}
            </Section>
            <Section title="Largest indexes">
              {data.indexes.length === 0 ? (
                <Text size="sm" c="dimmed">No indexes in this database</Text>
              ) : (
                <table className={classes.report}>
                  <Headers names={['Index', 'Table', 'Size', 'Scans']} numeric={2} />
                  <tbody>
                    {data.indexes.map((index) => (
                      <tr key={`${index.schema}.${index.name}`}>
                        <td>
                          <span className={classes.muted}>{index.schema}.</span>
                          {index.name}
                        </td>
                        <td>{index.table}</td>
                        <td className={classes.numeric}>{formatByteSize(index.sizeBytes)}</td>
                        <td className={classes.numeric}>
                          {index.scans === 0 && (
                            <Badge size="xs" radius="sm" color="yellow" variant="light" mr={6} className={classes.badge}>
                              unused
                            </Badge>
                          )}
                          {formatCount(index.scans)}
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
            </Section>
          </>
        )}
      </div>
    </div>
  );
}
