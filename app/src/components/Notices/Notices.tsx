import { Notification } from '@mantine/core';
import { CircleAlert, Info } from 'lucide-react';
import { useNoticeStore } from '../../stores/useNoticeStore';
import classes from './Notices.module.css';

/** The open notices, newest last, in the window's lower right corner. */
export function Notices() {
  const notices = useNoticeStore((state) => state.notices);
  const dismiss = useNoticeStore((state) => state.dismiss);
  if (notices.length === 0) return null;
  return (
    <div className={classes.stack} role="status" aria-live="polite">
      {notices.map((notice) => (
        <Notification
          key={notice.id}
          title={notice.title}
          color={notice.level === 'warning' ? 'yellow' : 'blue'}
          icon={notice.level === 'warning' ? <CircleAlert size={16} /> : <Info size={16} />}
          closeButtonProps={{ 'aria-label': 'Dismiss notice' }}
          onClose={() => dismiss(notice.id)}
          data-testid="notice"
        >
          {notice.text}
        </Notification>
      ))}
    </div>
  );
}
