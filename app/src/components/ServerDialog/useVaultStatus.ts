// Whether "Save password" can work: asked of the core each time the dialog opens, so a keyring
// started meanwhile is noticed. Null until the answer arrives.
import { useEffect, useState } from 'react';
import { credentialVault } from '../../api';

export interface SavePasswordState {
  available: boolean;
  /** One line for the dialog when not available; the core's details go in its tooltip. */
  reason?: string;
  details?: string;
}

export const NO_KEYRING = 'No system keyring (Secret Service) is running, so passwords cannot be saved.';

export function useVaultStatus(isOpen: boolean): SavePasswordState | null {
  const [state, setState] = useState<SavePasswordState | null>(null);
  useEffect(() => {
    if (!isOpen) return;
    let current = true;
    credentialVault.getStatus().then(
      (status) => {
        if (!current) return;
        setState(status.available ? { available: true } : { available: false, reason: NO_KEYRING, details: status.reason });
      },
      (failure: unknown) => {
        if (current) setState({ available: false, reason: NO_KEYRING, details: String(failure instanceof Error ? failure.message : failure) });
      },
    );
    return () => {
      current = false;
    };
  }, [isOpen]);
  return state;
}
