import { Center, Stack, Text, Title } from '@mantine/core';
import { Button } from '../ui/Button';
import { Component, type ErrorInfo, type ReactNode } from 'react';

interface ErrorBoundaryProps {
  children: ReactNode;
  fallback?: ReactNode;
}

interface ErrorBoundaryState {
  error: Error | null;
}

/** Replaces a subtree that failed to render with a panel that can render it anew. */
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { error: error instanceof Error ? error : new Error(String(error ?? '')) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('ErrorBoundary caught error:', error, info.componentStack);
  }

  private reset = () => this.setState({ error: null });

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    if (this.props.fallback !== undefined) return this.props.fallback;
    return (
      <Center h="100%" p="xl">
        <Stack align="center" gap="md" maw={480}>
          <Text fz={48} lh={1} aria-hidden>
            ⚠️
          </Text>
          <Title order={3}>Something went wrong</Title>
          <Text c="dimmed" ta="center">
            {error.message || 'An unexpected error occurred'}
          </Text>
          <Button onClick={this.reset}>Try Again</Button>
        </Stack>
      </Center>
    );
  }
}
