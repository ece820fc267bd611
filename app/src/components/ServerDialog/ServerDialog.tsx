import {
  Alert,
  Box,
  Button,
  Checkbox,
  Group,
  Modal,
  NumberInput,
  PasswordInput,
  SegmentedControl,
  Select,
  SimpleGrid,
  Stack,
  Switch,
  Text,
  TextInput,
} from '@mantine/core';
import { Check, CircleAlert, Info, KeyRound, ShieldCheck } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import type { ConnectErrorKind, SshAuth, SslMode, TestConnectionResponse } from '../../api';
import { useActivityLog } from '../../stores/activityLogStore';
import { useServerStore } from '../../stores/useServerStore';
import { runConnect, runConnectionTest, type SequenceContext } from './connectionSequences';
import { ADD_MODE_FORM, initialForm, type ServerForm } from './serverForm';
import { isConnectionUri, readConnectionUri, type UriFields } from './connectionUri';
import { UriField } from './UriField';
import { useVaultStatus } from './useVaultStatus';

export interface ServerDialogProps {
  isOpen: boolean;
  onClose: () => void;
  /** The server to edit; absent to add a new one. */
  editServerId?: string;
}

const SSL_MODES = [
  { value: 'disable', label: 'Disable' },
  { value: 'prefer', label: 'Prefer' },
  { value: 'require', label: 'Require' },
  { value: 'verify-ca', label: 'Verify CA' },
  { value: 'verify-full', label: 'Verify Full' },
];

/** What each SSL mode protects against, in one line under the field. */
export const SSL_MODE_NOTES: Record<SslMode, string> = {
  disable: 'No encryption: anyone on the network can read and change the session.',
  prefer: 'Encrypted if the server offers it; the server is not checked, so an attacker can pose as it.',
  require: 'Always encrypted, but the server is not checked: stops eavesdropping, not impersonation.',
  'verify-ca': 'Encrypted; the certificate must come from a trusted authority (any host name).',
  'verify-full': 'Encrypted; a trusted certificate for exactly this host: safe on an untrusted network.',
};

const SSH_AUTHS = [
  { value: 'agent', label: 'SSH agent' },
  { value: 'keyFile', label: 'Private key file' },
  { value: 'password', label: 'Password' },
];

/** The step a failed test names, as the result shows it. */
export const FAILED_STEP_LABELS: Record<ConnectErrorKind, string> = {
  sshConnect: 'SSH connect',
  hostKeyUnknown: 'Host key',
  hostKeyChanged: 'Host key',
  sshAuth: 'SSH authentication',
  forwarding: 'Forwarding',
  postgres: 'PostgreSQL',
};

interface HostKeyQuestion {
  fingerprint: string;
  answer: (trusted: boolean) => void;
}

/**
 * Why the dialog opens for a registered server: its last connect failed (with the reason), or no
 * password is saved for it; null when neither holds.
 */
export function whyAskedAgain(serverId: string): string | null {
  const store = useServerStore.getState();
  const state = store.connectionStates[serverId];
  if (state?.status === 'error' && state.errorMessage) return `The last connect failed: ${state.errorMessage}`;
  if (store.getServerById(serverId)?.hasStoredCredential !== true) return 'No password is saved for this server: enter it to connect.';
  return null;
}

export function ServerDialog({ isOpen, onClose, editServerId }: ServerDialogProps) {
  const [form, setForm] = useState<ServerForm>(ADD_MODE_FORM);
  const [error, setError] = useState<string | null>(null);
  const [openingNote, setOpeningNote] = useState<string | null>(null);
  const [testResult, setTestResult] = useState<TestConnectionResponse | null>(null);
  const [testing, setTesting] = useState(false);
  const [connecting, setConnecting] = useState(false);
  const [hostKeyQuestion, setHostKeyQuestion] = useState<HostKeyQuestion | null>(null);
  // The record that a failed Connect of this opening registered, reused by the next attempt.
  const registeredId = useRef<string | undefined>(undefined);
  const { info, warning, error: logError } = useActivityLog();
  const vault = useVaultStatus(isOpen);
  const canSavePassword = vault?.available !== false;

  useEffect(() => {
    if (!isOpen) return;
    const server = editServerId === undefined ? undefined : useServerStore.getState().getServerById(editServerId);
    setForm(initialForm(server));
    setError(null);
    setOpeningNote(editServerId === undefined ? null : whyAskedAgain(editServerId));
    setTestResult(null);
    setHostKeyQuestion(null);
    registeredId.current = undefined;
  }, [isOpen, editServerId]);

  // Asked once per attempt; answered by the buttons of the question.
  const confirmHostKey = (fingerprint: string) =>
    new Promise<boolean>((resolve) => {
      setHostKeyQuestion({
        fingerprint,
        answer: (trusted) => {
          setHostKeyQuestion(null);
          resolve(trusted);
        },
      });
    });

  const set = <K extends keyof ServerForm>(key: K, value: ServerForm[K]) =>
    setForm((current) => ({ ...current, [key]: value }));

  // A URI fills what it names; a password in it counts as typed, and an unnamed server takes the host.
  const fillFromUri = (fields: UriFields) =>
    setForm((current) => ({
      ...current,
      ...fields,
      name: current.name === '' && fields.host ? fields.host : current.name,
      passwordChanged: fields.password !== undefined ? true : current.passwordChanged,
      hasStoredPassword: fields.password !== undefined ? false : current.hasStoredPassword,
    }));

  const context = (): SequenceContext => ({
    form: canSavePassword ? form : { ...form, savePassword: false },
    editServerId,
    log: { info, warning, error: logError },
    setError,
    confirmHostKey,
  });

  const testConnection = async () => {
    setTesting(true);
    try {
      await runConnectionTest(context(), setTestResult);
    } finally {
      setTesting(false);
    }
  };

  const connect = async () => {
    setConnecting(true);
    try {
      await runConnect(
        context(),
        registeredId.current,
        (id) => {
          registeredId.current = id;
        },
        onClose,
      );
    } finally {
      setConnecting(false);
    }
  };

  const showStoredBox = form.hasStoredPassword && !form.passwordChanged;
  const showStoredSshBox = form.hasStoredSshSecret && !form.sshSecretChanged;

  return (
    <Modal
      opened={isOpen}
      onClose={onClose}
      size="md"
      title={editServerId !== undefined ? 'Edit Server' : 'Add PostgreSQL Server'}
    >
      <Stack gap="sm">
        {openingNote !== null && (
          <Alert color="blue" icon={<Info size={16} />} data-testid="dialog-opening-note">
            {openingNote}
          </Alert>
        )}
        <UriField onFill={fillFromUri} />
        <TextInput
          label="Connection Name"
          placeholder="My Database"
          value={form.name}
          onChange={(event) => set('name', event.currentTarget.value)}
        />
        <SimpleGrid cols={2}>
          <TextInput
            label="Host"
            placeholder="localhost"
            value={form.host}
            onChange={(event) => set('host', event.currentTarget.value)}
            onPaste={(event) => {
              // A URI pasted where the host goes fills every field it names.
              const pasted = event.clipboardData.getData('text');
              if (!isConnectionUri(pasted)) return;
              const reading = readConnectionUri(pasted);
              if (!reading.ok) return;
              event.preventDefault();
              fillFromUri(reading.fields);
            }}
          />
          <NumberInput
            label="Port"
            min={1}
            max={65535}
            allowDecimal={false}
            value={form.port}
            onChange={(value) => set('port', value)}
          />
        </SimpleGrid>
        <SimpleGrid cols={2}>
          <TextInput
            label="Username"
            placeholder="postgres"
            value={form.username}
            onChange={(event) => set('username', event.currentTarget.value)}
          />
          {showStoredBox ? (
            <Box>
              <Text size="sm" fw={500} mb={4}>
                Password
              </Text>
              <Group gap="xs" p={6} bg="dark.7" style={{ borderRadius: 'var(--radius-sm)' }}>
                <ShieldCheck size={16} color="var(--mantine-color-green-6)" aria-hidden />
                <Text size="sm" c="dimmed">
                  Stored
                </Text>
                <Button
                  variant="subtle"
                  size="xs"
                  ml="auto"
                  onClick={() => setForm((current) => ({ ...current, passwordChanged: true, hasStoredPassword: false }))}
                >
                  Change
                </Button>
              </Group>
            </Box>
          ) : (
            <Stack gap={6}>
              <PasswordInput
                label="Password"
                placeholder="Enter password"
                value={form.password}
                onChange={(event) => {
                  const password = event.currentTarget.value;
                  setForm((current) => ({ ...current, password, passwordChanged: true }));
                }}
              />
              <Checkbox
                size="xs"
                label="Save password"
                disabled={!canSavePassword}
                checked={canSavePassword && form.savePassword}
                onChange={(event) => set('savePassword', event.currentTarget.checked)}
              />
              {!canSavePassword && (
                <Text size="xs" c="dimmed" lineClamp={1} title={vault?.details}>
                  {vault?.reason}
                </Text>
              )}
            </Stack>
          )}
        </SimpleGrid>
        <SimpleGrid cols={2}>
          <TextInput
            label="Default database"
            description="Opened at connect; the server's other databases open from the tree"
            placeholder="postgres"
            value={form.database}
            onChange={(event) => set('database', event.currentTarget.value)}
          />
          <Select
            label="SSL Mode"
            data={SSL_MODES}
            description={SSL_MODE_NOTES[form.sslMode]}
            value={form.sslMode}
            onChange={(value) => set('sslMode', (value as SslMode | null) ?? 'prefer')}
          />
        </SimpleGrid>
        <SshTunnelSection
          form={form}
          set={set}
          canSaveSecret={canSavePassword}
          showStoredBox={showStoredSshBox}
          onChangeStored={() => setForm((current) => ({ ...current, sshSecretChanged: true, hasStoredSshSecret: false }))}
        />
        {hostKeyQuestion !== null && (
          <Alert color="yellow" icon={<KeyRound size={16} />} title="Unknown SSH host key" data-testid="host-key-question">
            <Text size="sm">
              The bastion {form.sshHost} is not known yet. Trust it only if this is its key:
            </Text>
            <Text size="sm" ff="monospace" my={6} data-testid="host-key-fingerprint">
              {hostKeyQuestion.fingerprint}
            </Text>
            <Group gap="xs">
              <Button size="xs" onClick={() => hostKeyQuestion.answer(true)}>
                Trust and connect
              </Button>
              <Button size="xs" variant="default" onClick={() => hostKeyQuestion.answer(false)}>
                Cancel
              </Button>
            </Group>
          </Alert>
        )}
        {error !== null && (
          <Alert color="red" icon={<CircleAlert size={16} />}>
            {error}
          </Alert>
        )}
        {testResult &&
          (testResult.success ? (
            <Alert color="green" icon={<Check size={16} />}>
              Connection successful ({testResult.latencyMs}ms)
            </Alert>
          ) : (
            <Alert
              color="red"
              icon={<CircleAlert size={16} />}
              title={testResult.errorKind ? `Failed at: ${FAILED_STEP_LABELS[testResult.errorKind]}` : undefined}
            >
              {testResult.error}
            </Alert>
          ))}
        <Group justify="space-between" mt="sm">
          <Button variant="default" loading={testing} disabled={connecting} onClick={testConnection}>
            Test Connection
          </Button>
          <Group gap="sm">
            <Button variant="subtle" disabled={connecting} onClick={onClose}>
              Cancel
            </Button>
            <Button loading={connecting} disabled={testing} onClick={connect}>
              Connect
            </Button>
          </Group>
        </Group>
      </Stack>
    </Modal>
  );
}

interface SshTunnelSectionProps {
  form: ServerForm;
  set: <K extends keyof ServerForm>(key: K, value: ServerForm[K]) => void;
  canSaveSecret: boolean;
  showStoredBox: boolean;
  onChangeStored: () => void;
}

/** The bastion the server is reached through, and how to log in to it. */
function SshTunnelSection({ form, set, canSaveSecret, showStoredBox, onChangeStored }: SshTunnelSectionProps) {
  const secretLabel = form.sshAuth === 'password' ? 'SSH password' : 'Key passphrase';
  return (
    <Stack gap="xs" data-testid="ssh-tunnel-section">
      <Switch
        label="SSH tunnel"
        description="Reach the server through an SSH bastion; host and port above are as the bastion sees them."
        checked={form.sshEnabled}
        onChange={(event) => set('sshEnabled', event.currentTarget.checked)}
      />
      {form.sshEnabled && (
        <>
          <SimpleGrid cols={3}>
            <TextInput
              label="SSH host"
              placeholder="bastion.example.com"
              value={form.sshHost}
              onChange={(event) => set('sshHost', event.currentTarget.value)}
            />
            <NumberInput
              label="SSH port"
              min={1}
              max={65535}
              allowDecimal={false}
              value={form.sshPort}
              onChange={(value) => set('sshPort', value)}
            />
            <TextInput
              label="SSH user"
              value={form.sshUsername}
              onChange={(event) => set('sshUsername', event.currentTarget.value)}
            />
          </SimpleGrid>
          <Box>
            <Text size="sm" fw={500} mb={4} id="ssh-auth-label">
              SSH authentication
            </Text>
            <SegmentedControl
              fullWidth
              aria-labelledby="ssh-auth-label"
              data={SSH_AUTHS}
              value={form.sshAuth}
              onChange={(value) => set('sshAuth', value as SshAuth)}
            />
          </Box>
          {form.sshAuth === 'keyFile' && (
            <TextInput
              label="Private key file"
              placeholder="~/.ssh/id_ed25519"
              value={form.sshKeyFile}
              onChange={(event) => set('sshKeyFile', event.currentTarget.value)}
            />
          )}
          {form.sshAuth !== 'agent' &&
            (showStoredBox ? (
              <Group gap="xs" p={6} bg="dark.7" style={{ borderRadius: 'var(--radius-sm)' }}>
                <ShieldCheck size={16} color="var(--mantine-color-green-6)" aria-hidden />
                <Text size="sm" c="dimmed">
                  {secretLabel}: stored
                </Text>
                <Button variant="subtle" size="xs" ml="auto" onClick={onChangeStored}>
                  Change
                </Button>
              </Group>
            ) : (
              <Stack gap={6}>
                <PasswordInput
                  label={secretLabel}
                  value={form.sshSecret}
                  onChange={(event) => {
                    const secret = event.currentTarget.value;
                    set('sshSecret', secret);
                    set('sshSecretChanged', true);
                  }}
                />
                <Checkbox
                  size="xs"
                  label={form.sshAuth === 'password' ? 'Save SSH password' : 'Save passphrase'}
                  disabled={!canSaveSecret}
                  checked={canSaveSecret && form.saveSshSecret}
                  onChange={(event) => set('saveSshSecret', event.currentTarget.checked)}
                />
              </Stack>
            ))}
        </>
      )}
    </Stack>
  );
}
