// The scenarios in the order they run; later ones build on the server the first one adds.

import activity from './activity.mjs';
import browse from './browse.mjs';
import editorClipboard from './editor-clipboard.mjs';
import exactValues from './exact-values.mjs';
import exportRows from './export.mjs';
import failurePaths from './failures.mjs';
import firstStart from './first-start.mjs';
import foreignCaller from './foreign-caller.mjs';
import grid from './grid.mjs';
import longLists from './long-lists.mjs';
import lostConnection from './lost-connection.mjs';
import offlineEditor from './offline-editor.mjs';
import plan from './plan.mjs';
import planCompare from './plan-compare.mjs';
import planPartitions from './plan-partitions.mjs';
import query from './query.mjs';
import restart from './restart.mjs';
import scripts from './scripts.mjs';
import sessions from './sessions.mjs';
import sshTunnel from './ssh-tunnel.mjs';
import tabState from './tab-state.mjs';
import tableState from './table-state.mjs';
import values from './values.mjs';
import windowPolicy from './window-policy.mjs';
import workSurvives from './work-survives.mjs';
import databases from './databases.mjs';
import largeResult from './large-result.mjs';
import catalogObjects from './catalog-objects.mjs';

export const SCENARIOS = [
  firstStart,
  browse,
  query,
  failurePaths,
  lostConnection,
  plan,
  tabState,
  foreignCaller,
  windowPolicy,
  restart,
  offlineEditor,
  values,
  grid,
  exportRows,
  sessions,
  activity,
  editorClipboard,
  longLists,
  tableState,
  planPartitions,
  exactValues,
  workSurvives,
  scripts,
  planCompare,
  databases,
  sshTunnel,
  largeResult,
  catalogObjects,
];

/** Run inside a network namespace with loopback only (see offline-editor). */
export const OFFLINE_SCENARIOS = [firstStart, query];

