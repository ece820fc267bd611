import { Tooltip } from '@mantine/core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { render, screen, waitFor } from '../test-utils';
import { closeTooltipsOnPress } from './closeTooltipOnPress';

let stop: () => void = () => {};
beforeEach(() => {
  stop = closeTooltipsOnPress();
});
afterEach(() => stop());

describe('closeTooltipsOnPress', () => {
  it.each([
    ['a click', async (user: ReturnType<typeof render>['user'], target: HTMLElement) => user.click(target)],
    ['Enter on the focused target', async (user: ReturnType<typeof render>['user'], target: HTMLElement) => {
      target.focus();
      await user.keyboard('{Enter}');
    }],
  ])('closes the tooltip of a target on %s, with the pointer still over it', async (_, press) => {
    const { user } = render(
      <Tooltip label="Add a server" openDelay={0} closeDelay={0} transitionProps={{ duration: 0 }}>
        <button type="button">Add</button>
      </Tooltip>,
    );
    const target = screen.getByRole('button', { name: 'Add' });
    await user.hover(target);
    expect(await screen.findByRole('tooltip')).toHaveTextContent('Add a server');
    await press(user, target);
    await waitFor(() => expect(screen.queryByRole('tooltip')).not.toBeInTheDocument());
  });
});
