import { CloseButton, TextInput } from '@mantine/core';
import { Search } from 'lucide-react';
import { useTreeStore } from '../../stores/useTreeStore';

/** The filter box above the tree: narrows the loaded lists by name; Escape clears it. */
export function TreeFilter() {
  const filter = useTreeStore((s) => s.filter);
  const setFilter = useTreeStore((s) => s.setFilter);
  return (
    <TextInput
      size="xs"
      px="xs"
      pb={4}
      placeholder="Filter by name"
      aria-label="Filter the tree by name"
      leftSection={<Search size={12} />}
      rightSection={filter === '' ? null : <CloseButton size="xs" aria-label="Clear the filter" onClick={() => setFilter('')} />}
      value={filter}
      onChange={(event) => setFilter(event.currentTarget.value)}
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.preventDefault();
          setFilter('');
        }
      }}
    />
  );
}
