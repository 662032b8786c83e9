import { createContext, useContext } from 'react';
import type { Account } from './api';
import { translate } from '../i18n/translate';
import { currentLocale } from '../api/context';

export interface SignedInSession {
  account: Account;
  logout: () => Promise<void>;
  updateAccount: (account: Account) => void;
}

export const SessionContext = createContext<SignedInSession | null>(null);

export function useSession(): SignedInSession {
  const session = useContext(SessionContext);
  if (!session) throw new Error(translate('Conta autenticada necessária.', currentLocale()));
  return session;
}
