export { invokeCommand } from './bridge';
export type { CommandArgs } from './bridge';
export * from './commands';
export * from './credentialVault';
export * from './launchServer';
export * from './nodeIds';
export * from './nodes';
export type * from './types';
