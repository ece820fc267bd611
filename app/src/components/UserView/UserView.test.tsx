import { describe, expect, it } from 'vitest';
import { render, screen, within } from '../../test-utils';
import { UserView } from './UserView';

const mark = (label: string) =>
  within(screen.getByText(label, { selector: 'p' }).closest('[data-permission]') as HTMLElement).getByRole('img')
    .getAttribute('aria-label');

describe('UserView', () => {
  it.each([
    [{ isSuperuser: true, canLogin: true }, 'yes', 'yes', true],
    [{ isSuperuser: false, canLogin: false }, 'no', 'no', false],
  ])('%j', (flags, superuserMark, loginMark, badge) => {
    render(<UserView userName="alice" memberOf={[]} {...flags} />);
    expect(mark('Superuser')).toBe(superuserMark);
    expect(mark('Can Login')).toBe(loginMark);
    expect(screen.queryByText('Superuser', { selector: '.mantine-Badge-label' }) !== null).toBe(badge);
  });

  it('lists memberships, or says there are none', () => {
    const { rerender } = render(<UserView userName="alice" isSuperuser={false} canLogin memberOf={['readers', 'ops']} />);
    expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual(['readers', 'ops']);
    rerender(<UserView userName="alice" isSuperuser={false} canLogin memberOf={[]} />);
    expect(screen.getByText('No role memberships')).toBeInTheDocument();
  });
});
