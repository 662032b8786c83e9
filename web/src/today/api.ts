// Today: the day's page, its focus list and work log.
import { callApi } from '../api/client';
import { del, enc, post } from '../api/request';
import type { Day } from './day';

export const getToday = () => callApi<Day>('/api/today');
export const addFocus = (id: string, date: string) => callApi<unknown>('/api/today/focus', post({ id, date }));
export const removeFocus = (id: string) => callApi<unknown>(`/api/today/focus/${enc(id)}`, del());
export const addWorklog = (text: string) => callApi<unknown>('/api/today/worklog', post({ text }));
