// People and their pages.
import { callApi } from '../api/client';
import { del, enc, type Json } from '../api/request';
import type { Item } from '../items/api';

export const listPeople = () => callApi<{ items: Item[] }>('/api/people');
export const getPerson = (id: string) => callApi<Json>(`/api/people/${enc(id)}`);
export const deletePerson = (id: string, revision: number) =>
  callApi<unknown>(`/api/people/${enc(id)}`, del({ revision }));
