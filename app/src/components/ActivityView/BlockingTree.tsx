import { Text } from '@mantine/core';
import type { ActivitySession, BackendSignal } from '../../api';
import { type BlockingNode, firstLine, formatSeconds, lockText } from './activityModel';
import { SignalButtons } from './SignalButtons';
import classes from './ActivityView.module.css';

export interface BlockingTreeProps {
  tree: BlockingNode[];
  takenAt: number;
  onSignal: (session: ActivitySession, signal: BackendSignal) => void;
}

/** "running 12.3 s" for an active session, else how long its transaction has been open. */
function ageText(session: ActivitySession, takenAt: number): string {
  if (session.state === 'active' && session.queryStart !== undefined) {
    return `running ${formatSeconds(Math.max(0, takenAt - session.queryStart))}`;
  }
  if (session.transactionStart !== undefined) {
    return `transaction open ${formatSeconds(Math.max(0, takenAt - session.transactionStart))}`;
  }
  return '';
}

function Line({ node, takenAt, onSignal }: { node: BlockingNode; takenAt: number; onSignal: BlockingTreeProps['onSignal'] }) {
  const { session } = node;
  const statement = firstLine(session?.query);
  const lock = lockText(session?.waitingFor);
  return (
    <li data-pid={node.pid}>
      <div className={classes.treeLine}>
        <span className={classes.pid}>pid {node.pid}</span>
        {session ? (
          <>
            {session.user && <span>{session.user}</span>}
            {session.state && <span className={classes.muted}>{session.state}</span>}
            <span className={classes.muted}>{ageText(session, takenAt)}</span>
            {lock && <span className={classes.lock}>waits for {lock}</span>}
            {node.cycle && <span className={classes.lock}>(waits on a session above: deadlock)</span>}
            <span className={classes.treeStatement} title={session.query}>
              {statement}
            </span>
            {!node.cycle && <SignalButtons session={session} onSignal={onSignal} />}
          </>
        ) : (
          <span className={classes.muted}>
            {node.pid === 0 ? 'a prepared transaction' : 'not listed (a session of this tool, or out of sight)'}
          </span>
        )}
      </div>
      {node.children.length > 0 && (
        <ul className={classes.treeGroup}>
          {node.children.map((child) => (
            <Line key={child.pid} node={child} takenAt={takenAt} onSignal={onSignal} />
          ))}
        </ul>
      )}
    </li>
  );
}

/** Who blocks whom, or a line saying that nothing waits. */
export function BlockingTree({ tree, takenAt, onSignal }: BlockingTreeProps) {
  if (tree.length === 0) {
    return (
      <Text size="sm" c="dimmed" className={classes.noWaits}>
        No session is waiting for a lock
      </Text>
    );
  }
  return (
    <section className={classes.blocking} aria-label="Lock waits">
      <Text size="sm" fw={600} c="orange">
        Sessions waiting for locks
      </Text>
      <ul className={classes.treeRoot}>
        {tree.map((node) => (
          <Line key={node.pid} node={node} takenAt={takenAt} onSignal={onSignal} />
        ))}
      </ul>
    </section>
  );
}
