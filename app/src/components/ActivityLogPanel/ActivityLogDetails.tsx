import { ActionIcon, Tooltip } from '@mantine/core';
import { Clock, Copy, X } from 'lucide-react';
import type { LogEntry } from '../../stores/activityLogStore';
import { LEVELS, copyText, detailTime, formatLogDuration } from './logView';

export interface ActivityLogDetailsProps {
  entry: LogEntry;
  onClose: () => void;
}

async function copyToClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch (error) {
    console.error('Failed to copy to clipboard:', error);
  }
}

export function ActivityLogDetails({ entry, onClose }: ActivityLogDetailsProps) {
  const { icon: Icon, color, detailLabel } = LEVELS[entry.level];
  return (
    <div
      className="activity-log-details"
      role="dialog"
      aria-label="Log entry details"
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.stopPropagation();
          onClose();
        }
      }}
    >
      <div className="activity-log-details__header">
        <Icon size={16} color={color} aria-hidden />
        <span className="activity-log-details__level">{detailLabel}</span>
        <Tooltip label="Copy details">
          <ActionIcon
            variant="subtle"
            size="sm"
            ml="auto"
            aria-label="Copy details to clipboard"
            onClick={() => void copyToClipboard(copyText(entry))}
          >
            <Copy size={14} />
          </ActionIcon>
        </Tooltip>
        <Tooltip label="Close">
          <ActionIcon variant="subtle" size="sm" aria-label="Close details" onClick={onClose}>
            <X size={14} />
          </ActionIcon>
        </Tooltip>
      </div>
      <dl className="activity-log-details__body">
        <dt>Time</dt>
        <dd>{detailTime(entry.timestamp)}</dd>
        <dt>Message</dt>
        <dd>{entry.message}</dd>
        {entry.category !== undefined && (
          <>
            <dt>Category</dt>
            <dd>{entry.category}</dd>
          </>
        )}
        {entry.durationMs !== undefined && (
          <>
            <dt>Duration</dt>
            <dd className="activity-log-details__duration">
              <Clock size={12} aria-hidden />
              {formatLogDuration(entry.durationMs)}
            </dd>
          </>
        )}
        {entry.details && (
          <>
            <dt>Details</dt>
            <dd>
              <pre
                className={`activity-log-details__pre${entry.level === 'error' ? ' activity-log-details__pre--error' : ''}`}
              >
                {entry.details}
              </pre>
            </dd>
          </>
        )}
      </dl>
    </div>
  );
}
