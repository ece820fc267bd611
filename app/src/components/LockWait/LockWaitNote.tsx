import { Lock } from 'lucide-react';
import { lockWaitText, type LockWait } from './useLockWait';
import classes from './LockWaitNote.module.css';

/** One line saying that a run waits for a lock and who holds it; nothing when it does not wait. */
export function LockWaitNote({ wait, className }: { wait: LockWait | null; className?: string }) {
  if (!wait) return null;
  const text = lockWaitText(wait);
  return (
    <div role="status" className={className ? `${classes.note} ${className}` : classes.note} title={wait.blockingQuery ?? text}>
      <Lock size={13} aria-hidden className={classes.icon} />
      <span className={classes.text}>{text}</span>
    </div>
  );
}
