import { Button, Center, Stack, Text, Title } from '@mantine/core';
import { useState } from 'react';
import { dbListSchemas } from './api';

export function App() {
  const [message, setMessage] = useState('');
  const probe = async () => {
    try {
      await dbListSchemas('00000000-0000-4000-8000-000000000000');
      setMessage('ok');
    } catch (error) {
      setMessage(error instanceof Error ? error.message : String(error));
    }
  };
  return (
    <Center h="100%">
      <Stack align="center">
        <Title order={4}>Vantora</Title>
        <Button onClick={probe}>Probe</Button>
        <Text>{message}</Text>
      </Stack>
    </Center>
  );
}
