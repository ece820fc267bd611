// The explorer tree's model: node records, their identifiers and the factories that build them.
export * from './nodeIds';
export * from './nodes';
export * from './nodeTypes';
export * from './narrowing';
