// Sign-in and account.
import { ApiError, callApi } from '../api/client';
import { patch, post } from '../api/request';

export type SignInMode = 'access' | 'local' | 'email';

export interface Account {
  id: string;
  name: string;
  email: string;
  locale: string;
  timezone: string;
}

export interface Challenge {
  id: string;
  email: string;
  expires_at: string;
  local_code?: string | null;
}

export async function getAuthConfig(): Promise<{ mode: SignInMode }> {
  try {
    return await callApi<{ mode: SignInMode }>('/api/auth/config');
  } catch (error) {
    if (error instanceof ApiError && error.status === 401) return { mode: 'access' };
    throw error;
  }
}

export const requestChallenge = (email: string, locale: string) =>
  callApi<Challenge>('/api/auth/challenges', post({ email, locale }));
export const login = (id: string, code: string) => callApi<unknown>('/api/auth/login', post({ id, code }));
export const logout = () => callApi<unknown>('/api/auth/logout', post());
export const getMe = () => callApi<{ account: Account | null }>('/api/me');
export const updateMe = (profile: { name: string; timezone: string; locale: string }) =>
  callApi<{ account: Account }>(
    '/api/me',
    patch({ name: profile.name.trim(), timezone: profile.timezone.trim(), locale: profile.locale }),
  );
