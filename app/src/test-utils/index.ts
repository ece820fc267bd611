export * from './fakeBridge';
export * from './render';
export { registerStoreForReset, resetStores } from './resetStores';
