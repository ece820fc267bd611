// Renders a component inside the providers the application has (Mantine dark, modals).
import { MantineProvider } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { render as rtlRender, type RenderOptions } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement, ReactNode } from 'react';

function Providers({ children }: { children: ReactNode }) {
  return (
    <MantineProvider defaultColorScheme="dark" env="test">
      <ModalsProvider>{children}</ModalsProvider>
    </MantineProvider>
  );
}

export function render(ui: ReactElement, options?: Omit<RenderOptions, 'wrapper'>) {
  return { user: userEvent.setup(), ...rtlRender(ui, { wrapper: Providers, ...options }) };
}

export * from '@testing-library/react';
export { userEvent };
