import { act, fireEvent, waitFor } from '@testing-library/react';
import { VirtuosoMockContext } from 'react-virtuoso';
import { describe, expect, it, vi } from 'vitest';
import { createActivityLogStore, type ActivityLogStore } from '../../stores/activityLogStore';
import { render, screen, within } from '../../test-utils';
import { ActivityLogPanel } from './ActivityLogPanel';
import { DOWNLOAD_EVENT } from './downloadText';

const KEY = 'activityLog.t.panelOpen';

function renderPanel(store: ActivityLogStore = createActivityLogStore('t')) {
  const view = render(
    <VirtuosoMockContext.Provider value={{ viewportHeight: 400, itemHeight: 24 }}>
      <ActivityLogPanel toolId="t" useStore={store} />
    </VirtuosoMockContext.Provider>,
  );
  return { ...view, store };
}

function openStore(...messages: string[]): ActivityLogStore {
  const store = createActivityLogStore('t');
  for (const message of messages) store.getState().addEntry('info', message);
  localStorage.setItem(KEY, 'true');
  return store;
}

const header = () => screen.getByRole('button', { name: /Activity Log/ });
const content = () => document.getElementById('activity-log-content-t');

describe('ActivityLogPanel open state', () => {
  it.each([
    [null, false],
    ['true', true],
    ['false', false],
    ['garbage', false],
  ])('stored %j opens it: %s', (stored, open) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    renderPanel();
    expect(header()).toHaveAttribute('aria-expanded', String(open));
    expect(content() !== null).toBe(open);
  });

  it('writes every change back and toggles on the header and on Ctrl+`', async () => {
    const { user, store } = renderPanel();
    expect(localStorage.getItem(KEY)).toBe('false');
    await user.click(header());
    expect(localStorage.getItem(KEY)).toBe('true');
    expect(header()).toHaveAttribute('aria-controls', 'activity-log-content-t');

    const press = new KeyboardEvent('keydown', { key: '`', code: 'Backquote', ctrlKey: true, cancelable: true });
    act(() => {
      window.dispatchEvent(press);
    });
    expect(press.defaultPrevented).toBe(true);
    expect(store.getState().isPanelOpen).toBe(false);
    expect(localStorage.getItem(KEY)).toBe('false');
  });

  it.each([
    [[], '0 entries'],
    [['a'], '1 entry'],
    [['a', 'b'], '2 entries'],
  ])('counts %j in the header as %s', (messages, text) => {
    const store = createActivityLogStore('t');
    for (const message of messages) store.getState().addEntry('debug', message);
    renderPanel(store);
    expect(header()).toHaveTextContent(text);
  });
});

describe('ActivityLogPanel content', () => {
  it('tells an empty log from an empty filter result', async () => {
    const { user, store } = renderPanel(openStore());
    expect(screen.getByText('No log entries')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Export log' })).toBeDisabled();
    act(() => store.getState().addEntry('info', 'hello'));
    expect(screen.getByText('hello')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Info' }));
    expect(store.getState().filter.levels).toEqual(['warning', 'error']);
    expect(screen.getByText('No entries match the filter')).toBeInTheDocument();
    expect(screen.getByTestId('activity-log-count')).toHaveTextContent('0 / 1');
  });

  it('hands the search to the store only after 300 ms without typing', () => {
    vi.useFakeTimers();
    try {
      const { store } = renderPanel(openStore('alpha', 'beta'));
      const search = screen.getByLabelText('Search log entries');
      const setSearchQuery = vi.spyOn(store.getState(), 'setSearchQuery');

      fireEvent.change(search, { target: { value: 'x' } });
      act(() => vi.advanceTimersByTime(200));
      fireEvent.change(search, { target: { value: '' } });
      act(() => vi.advanceTimersByTime(1000));
      expect(setSearchQuery).not.toHaveBeenCalled();

      fireEvent.change(search, { target: { value: 'al' } });
      act(() => vi.advanceTimersByTime(299));
      expect(store.getState().searchQuery).toBe('');
      fireEvent.change(search, { target: { value: 'alp' } });
      act(() => vi.advanceTimersByTime(299));
      expect(store.getState().searchQuery).toBe('');
      act(() => vi.advanceTimersByTime(1));
      expect(store.getState().searchQuery).toBe('alp');
      expect(screen.queryByText('beta')).not.toBeInTheDocument();
      expect(screen.getByTestId('activity-log-count')).toHaveTextContent('1 / 2');
    } finally {
      vi.useRealTimers();
    }
  });

  it('resizes between 100 and 500 px and starts at 200 px again', () => {
    const store = openStore();
    const { unmount } = renderPanel(store);
    const handle = screen.getByRole('separator', { name: 'Resize log panel' });
    const drag = (from: number, to: number) => {
      fireEvent.mouseDown(handle, { clientY: from });
      fireEvent.mouseMove(document, { clientY: to });
      fireEvent.mouseUp(document);
    };
    expect(content()).toHaveStyle({ height: '200px' });
    drag(600, 200);
    expect(content()).toHaveStyle({ height: '500px' });
    drag(100, 900);
    expect(content()).toHaveStyle({ height: '100px' });
    fireEvent.mouseMove(document, { clientY: 0 });
    expect(content()).toHaveStyle({ height: '100px' });
    unmount();
    renderPanel(store);
    expect(content()).toHaveStyle({ height: '200px' });
  });

  it('clears only after confirmation', async () => {
    const { user, store } = renderPanel(openStore('a'));
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const clear = screen.getByRole('button', { name: 'Clear log' });
    await user.click(clear);
    expect(store.getState().entries).toHaveLength(1);
    await user.click(clear);
    expect(confirm).toHaveBeenCalledWith('Clear all log entries?');
    expect(store.getState().entries).toEqual([]);
  });

  it.each([
    ['the file the shell saved', { path: '/home/u/Downloads/log (1).txt' }, 'info', 'Exported activity log to /home/u/Downloads/log (1).txt'],
    ['the shell\'s failure', { error: 'No space left on device' }, 'error', 'Failed to export the activity log'],
  ])('exports the store text as a download and logs %s once the download started', async (_, detail, level, message) => {
    const { user, store } = renderPanel(openStore('a'));
    const createObjectURL = vi.fn((_blob: Blob) => 'blob:log');
    const revokeObjectURL = vi.fn();
    Object.assign(URL, { createObjectURL, revokeObjectURL });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      expect(this.download).toMatch(/^activity-log-t-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.txt$/);
    });
    await user.click(screen.getByRole('button', { name: 'Export log' }));
    expect(click).toHaveBeenCalledTimes(1);
    const blob = createObjectURL.mock.calls[0][0];
    expect(blob.type).toBe('text/plain');
    expect(await blob.text()).toContain('Entries: 1');
    // The download reads the object address after the click: it stays valid until the shell answers.
    expect(revokeObjectURL).not.toHaveBeenCalled();

    act(() => {
      window.dispatchEvent(new CustomEvent(DOWNLOAD_EVENT, { detail }));
    });
    await waitFor(() => expect(store.getState().entries).toHaveLength(2));
    expect(revokeObjectURL).toHaveBeenCalledWith('blob:log');
    expect(store.getState().entries[1]).toMatchObject({ level, message });
  });

  it('selects, copies and deselects an entry, and closes the details when the entry goes', async () => {
    const store = openStore();
    store.getState().addEntry('error', 'Load failed', 'stack line 1\nstack line 2', 'tree', 42);
    const { user } = renderPanel(store);
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });

    const row = screen.getByText('Load failed').closest('.activity-log-entry') as HTMLElement;
    expect(within(row).getByLabelText('Has details')).toBeInTheDocument();
    await user.click(row);
    const details = screen.getByRole('dialog', { name: 'Log entry details' });
    expect(within(details).getByText('Error')).toBeInTheDocument();
    expect(within(details).getByText('42ms')).toBeInTheDocument();

    await user.click(within(details).getByRole('button', { name: 'Copy details to clipboard' }));
    expect(writeText.mock.calls[0][0]).toMatch(
      /^Timestamp: .+\nLevel: Error\nMessage: Load failed\nCategory: tree\nDuration: 42ms\n\nDetails:\nstack line 1\nstack line 2$/,
    );

    fireEvent.keyDown(details, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Log entry details' })).not.toBeInTheDocument();

    row.focus();
    await user.keyboard('{Enter}');
    expect(store.getState().selectedEntryId).toBe(store.getState().entries[0].id);
    await user.keyboard(' ');
    expect(store.getState().selectedEntryId).toBeNull();

    await user.click(row);
    act(() => store.setState({ entries: [] }));
    expect(screen.queryByRole('dialog', { name: 'Log entry details' })).not.toBeInTheDocument();
  });

  it('releases every level button to show debug entries too', async () => {
    const store = openStore();
    store.getState().addEntry('debug', 'internal');
    const { user } = renderPanel(store);
    expect(screen.queryByText('internal')).not.toBeInTheDocument();
    for (const level of ['Info', 'Warning', 'Error']) await user.click(screen.getByRole('button', { name: level }));
    expect(store.getState().filter.levels).toEqual([]);
    expect(screen.getByText('internal')).toBeInTheDocument();
  });
});
