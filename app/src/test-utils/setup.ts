import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach } from 'vitest';
import { resetStores } from './resetStores';
import { resetSafeStorageReports } from '../stores/safeStorage';
import { uninstallFakeBridge } from './fakeBridge';

// jsdom lacks these; Mantine needs matchMedia (colour scheme) and ResizeObserver.
Object.defineProperty(window, 'matchMedia', {
  writable: true,
  value: (query: string) => ({
    matches: false,
    media: query,
    onchange: null,
    addListener: () => {},
    removeListener: () => {},
    addEventListener: () => {},
    removeEventListener: () => {},
    dispatchEvent: () => false,
  }),
});

class ResizeObserverStub {
  observe() {}
  unobserve() {}
  disconnect() {}
}
globalThis.ResizeObserver = ResizeObserverStub as unknown as typeof ResizeObserver;
Element.prototype.scrollIntoView = function scrollIntoView() {};
Element.prototype.scrollTo = function scrollTo() {} as typeof Element.prototype.scrollTo;

beforeEach(() => {
  resetStores();
  resetSafeStorageReports();
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  const unexpected = uninstallFakeBridge();
  if (unexpected.length > 0) {
    throw new Error(`unexpected bridge commands: ${unexpected.map((call) => call.cmd).join(', ')}`);
  }
});
