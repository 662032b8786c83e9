// People and their pages.
import { callApi } from '../api/client';
import { del, enc, type Json } from '../api/request';
import type { Item } from '../items/api';

/** A person as the people list shows it: the item plus the service's counts. */
export interface PersonEntry extends Item {
  waiting_count?: number | null;
  agenda_count?: number | null;
}

export interface PersonRead extends Json {
  person: Item;
  waiting_from?: Item[] | null;
  committed_requester?: Item[] | null;
  committed_deliver_to?: Item[] | null;
  agendas?: Item[] | null;
  involved?: Item[] | null;
  meetings?: Item[] | null;
  notes?: Item[] | null;
}

export const listPeople = () => callApi<{ items: Item[] }>('/api/people');
export const getPerson = (id: string) => callApi<PersonRead>(`/api/people/${enc(id)}`);
export const deletePerson = (id: string, revision: number) =>
  callApi<unknown>(`/api/people/${enc(id)}`, del({ revision }));
