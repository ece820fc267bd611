import { describe, expect, it } from 'vitest';
import { useNoticeStore } from '../../stores/useNoticeStore';
import { act, render, screen } from '../../test-utils';
import { Notices } from './Notices';

describe('Notices', () => {
  it('shows each notice until it is dismissed', async () => {
    const { user } = render(<Notices />);
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
    act(() => {
      useNoticeStore.getState().show({ level: 'info', title: 'Waiting for the keyring', text: 'Answer its prompt' });
      useNoticeStore.getState().show({ level: 'warning', title: 'Password not saved', text: 'It refused' });
    });
    expect(screen.getAllByTestId('notice').map((notice) => notice.textContent)).toEqual([
      'Waiting for the keyringAnswer its prompt',
      'Password not savedIt refused',
    ]);
    await user.click(screen.getAllByRole('button', { name: 'Dismiss notice' })[0]);
    expect(screen.getAllByTestId('notice').map((notice) => notice.textContent)).toEqual(['Password not savedIt refused']);
  });
});
