import { Clock } from 'lucide-react';
import { memo } from 'react';
import type { LogEntry } from '../../stores/activityLogStore';
import { LEVELS, formatLogDuration, rowTime } from './logView';

export interface ActivityLogEntryRowProps {
  entry: LogEntry;
  selected: boolean;
  onSelect: (id: string) => void;
}

export const ActivityLogEntryRow = memo(function ActivityLogEntryRow({
  entry,
  selected,
  onSelect,
}: ActivityLogEntryRowProps) {
  const { icon: Icon, color } = LEVELS[entry.level];
  const modifiers = [`activity-log-entry--${entry.level}`, selected ? 'activity-log-entry--selected' : ''];
  return (
    <div
      className={`activity-log-entry ${modifiers.join(' ')}`}
      role="button"
      tabIndex={0}
      aria-pressed={selected}
      onClick={() => onSelect(entry.id)}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          onSelect(entry.id);
        }
      }}
    >
      <Icon size={14} color={color} className="activity-log-entry__icon" aria-hidden />
      <span className="activity-log-entry__time">{rowTime(entry.timestamp)}</span>
      <span className="activity-log-entry__message">{entry.message}</span>
      {entry.category !== undefined && <span className="activity-log-entry__category">{entry.category}</span>}
      {entry.durationMs !== undefined && (
        <span className="activity-log-entry__duration">
          <Clock size={12} aria-hidden />
          {formatLogDuration(entry.durationMs)}
        </span>
      )}
      {entry.details && (
        <span className="activity-log-entry__has-details" aria-label="Has details">
          ...
        </span>
      )}
    </div>
  );
});
