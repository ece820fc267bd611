// Saving a text file through the window's download handling. The shell saves the download in
// the user's download folder and then dispatches a "vantora-download" event on the window
// whose detail names the file ({ path }) or the failure ({ error }).

export const DOWNLOAD_EVENT = 'vantora-download';

/** How long the object address stays valid when the shell never answers (e.g. in a plain browser). */
const UNANSWERED_REVOKE_MS = 60_000;

export type DownloadOutcome = { path: string } | { error: string };

// Downloads waiting for the shell's answer, oldest first: the shell answers in the same order.
const waiting: Array<(outcome: DownloadOutcome) => void> = [];

function onDownloadEvent(event: Event): void {
  const detail = (event as CustomEvent<unknown>).detail as Partial<{ path: unknown; error: unknown }> | null;
  const settle = waiting.shift();
  if (!settle || !detail) return;
  if (typeof detail.path === 'string') settle({ path: detail.path });
  else settle({ error: typeof detail.error === 'string' ? detail.error : 'The download failed' });
}

function listen(): void {
  window.removeEventListener(DOWNLOAD_EVENT, onDownloadEvent);
  window.addEventListener(DOWNLOAD_EVENT, onDownloadEvent);
}

/**
 * Starts the download of `text` as `fileName` and resolves with where it went once the shell
 * says so. The object address is revoked only then (or after a minute without an answer):
 * revoking it at once would leave the download nothing to read.
 */
export function downloadText(text: string, fileName: string): Promise<DownloadOutcome> {
  listen();
  const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  return new Promise<DownloadOutcome>((resolve) => {
    const timer = setTimeout(() => {
      const index = waiting.indexOf(settle);
      if (index >= 0) waiting.splice(index, 1);
      URL.revokeObjectURL(url);
    }, UNANSWERED_REVOKE_MS);
    const settle = (outcome: DownloadOutcome) => {
      clearTimeout(timer);
      URL.revokeObjectURL(url);
      resolve(outcome);
    };
    waiting.push(settle);
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.click();
  });
}
