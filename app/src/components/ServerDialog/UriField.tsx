import { TextInput } from '@mantine/core';
import { useState } from 'react';
import { readConnectionUri, type UriFields } from './connectionUri';

export interface UriFieldProps {
  /** Called with the fields of a URI that reads. */
  onFill: (fields: UriFields) => void;
}

/**
 * A field for a pasted connection URI: once it reads, the dialog's fields are filled from it and the
 * field says so (and what it left out); a URI that does not read says why.
 */
export function UriField({ onFill }: UriFieldProps) {
  const [text, setText] = useState('');
  const [message, setMessage] = useState<{ error: boolean; text: string } | null>(null);

  const take = (value: string) => {
    setText(value);
    if (value.trim() === '') return setMessage(null);
    const reading = readConnectionUri(value);
    if (!reading.ok) return setMessage({ error: true, text: reading.error });
    onFill(reading.fields);
    setMessage({ error: false, text: ['Fields filled from the URI.', ...reading.notes].join(' ') });
  };

  return (
    <TextInput
      label="Connection URI"
      placeholder="postgresql://user:password@host:5432/database?sslmode=require"
      description={message && !message.error ? message.text : 'Paste a URI to fill the fields below'}
      error={message?.error ? message.text : undefined}
      spellCheck={false}
      value={text}
      onChange={(event) => take(event.currentTarget.value)}
    />
  );
}
