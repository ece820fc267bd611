// The page's only door to the native core. The window injects `window.__vantoraInvoke`;
// it resolves with the command's JSON value or rejects with the core's error text.

import { observeCommand } from './commandObserver';

export type CommandArgs = Record<string, unknown>;

type BridgeInvoke = (cmd: string, args: CommandArgs, options?: unknown) => Promise<unknown>;

declare global {
  interface Window {
    __vantoraInvoke?: BridgeInvoke;
  }
}

/** An argument whose value is undefined is left out of the object sent. */
function definedMembers(args: CommandArgs): CommandArgs {
  return Object.fromEntries(Object.entries(args).filter(([, value]) => value !== undefined));
}

export function invokeCommand<T>(cmd: string, args: CommandArgs = {}, options?: unknown): Promise<T> {
  const invoke = window.__vantoraInvoke;
  if (typeof invoke !== 'function') {
    return Promise.reject(new Error(`The command bridge is not available (command ${cmd})`));
  }
  return observeCommand(cmd, args, invoke(cmd, definedMembers(args), options) as Promise<T>);
}
