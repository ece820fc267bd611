import '@mantine/core/styles.css';
import './styles/global.css';
import { MantineProvider } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { ErrorBoundary } from './components/ErrorBoundary/ErrorBoundary';
import { FirstRenderMark, markScriptStart } from './lib/startupMarks';
import { watchConnectionHealth } from './stores/connectionHealth';

markScriptStart();
watchConnectionHealth();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <MantineProvider defaultColorScheme="dark">
      <ModalsProvider>
        <ErrorBoundary>
          <App />
          <FirstRenderMark />
        </ErrorBoundary>
      </ModalsProvider>
    </MantineProvider>
  </StrictMode>,
);
