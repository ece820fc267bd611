import '@mantine/core/styles.css';
import './styles/global.css';
import { MantineProvider, type MantineThemeOverride } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { ErrorBoundary } from './components/ErrorBoundary/ErrorBoundary';
import { closeTooltipsOnPress } from './lib/closeTooltipOnPress';
import { FirstRenderMark, markScriptStart } from './lib/startupMarks';
import { watchConnectionHealth } from './stores/connectionHealth';
import { closeDroppedResults } from './stores/resultHandles';

// The desktop's own interface and monospace fonts. The library's default list names fonts of
// other systems first, and the page looked up each missing one before its first paint.
const theme: MantineThemeOverride = {
  fontFamily: 'system-ui, sans-serif',
  fontFamilyMonospace: 'monospace',
  headings: { fontFamily: 'system-ui, sans-serif' },
};

markScriptStart();
watchConnectionHealth();
closeDroppedResults();
closeTooltipsOnPress();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <MantineProvider defaultColorScheme="dark" theme={theme}>
      <ModalsProvider>
        <ErrorBoundary>
          <App />
          <FirstRenderMark />
        </ErrorBoundary>
      </ModalsProvider>
    </MantineProvider>
  </StrictMode>,
);
