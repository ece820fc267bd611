import { useEffect, useRef, useState } from 'react';
import {
  dbGetStats,
  dbListFunctions,
  dbListIndexes,
  dbListUsers,
  type DatabaseFunction,
  type DatabaseIndex,
  type DatabaseStats,
  type DatabaseUser,
} from '../../api';
import { failureReason, ownErrorText } from '../../lib/failureReason';
import { activityLogStore } from '../../stores/activityLogStore';

export const SECTIONS = ['stats', 'users', 'functions', 'indexes'] as const;
export type Section = (typeof SECTIONS)[number];

const LOAD_FALLBACK = 'Failed to load data';

export interface DashboardData {
  stats: DatabaseStats | null;
  users: DatabaseUser[];
  functions: DatabaseFunction[];
  indexes: DatabaseIndex[];
  loading: boolean;
  error: string | null;
}

/**
 * Loads the current section from the core whenever the section or the server changes; the other
 * sections keep what they last held. Only the latest request updates the loading flag and error.
 */
export function useDashboardSection(serverId: string, section: Section): DashboardData {
  const [data, setData] = useState<DashboardData>({
    stats: null,
    users: [],
    functions: [],
    indexes: [],
    loading: false,
    error: null,
  });
  const latestRequest = useRef(0);

  useEffect(() => {
    const request = ++latestRequest.current;
    const isLatest = () => request === latestRequest.current;
    const update = (changes: Partial<DashboardData>) => setData((previous) => ({ ...previous, ...changes }));
    update({ loading: true, error: null });
    fetchSection(serverId, section)
      .then((changes) => isLatest() && update(changes))
      .catch((failure: unknown) => {
        if (isLatest()) update({ error: ownErrorText(failure) ?? LOAD_FALLBACK });
        activityLogStore.getState().addEntry('error', `Failed to load ${section}`, failureReason(failure), 'dashboard');
      })
      .finally(() => isLatest() && update({ loading: false }));
  }, [serverId, section]);

  return data;
}

async function fetchSection(serverId: string, section: Section): Promise<Partial<DashboardData>> {
  switch (section) {
    case 'stats':
      return { stats: (await dbGetStats(serverId)).stats };
    case 'users':
      return { users: (await dbListUsers(serverId)).users };
    case 'functions':
      return { functions: (await dbListFunctions(serverId)).functions };
    case 'indexes':
      return { indexes: (await dbListIndexes(serverId)).indexes };
  }
}
