export { invokeCommand } from './bridge';
export type { CommandArgs } from './bridge';
export * from './commands';
export * from './credentialVault';
export * from './launchServer';
export type * from './types';
