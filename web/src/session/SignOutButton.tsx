import { useState } from 'react';
import { useSession } from './SessionContext';
import { useNotify } from '../ui/toast';

export function SignOutButton({ className }: { className?: string }) {
  const { account, logout } = useSession();
  const notify = useNotify();
  const [busy, setBusy] = useState(false);
  const english = account.locale !== 'pt-BR';

  const run = async () => {
    setBusy(true);
    try {
      await logout();
    } catch (error) {
      const fallback = english ? 'Could not sign out.' : 'Não foi possível sair.';
      notify(error instanceof Error && error.message ? error.message : fallback, 'error');
      setBusy(false);
    }
  };

  return (
    <button type="button" className={className} disabled={busy} onClick={run}>
      {busy ? (english ? 'logging out…' : 'saindo…') : 'logout'}
    </button>
  );
}
